// The purchase program: the viewer over the order-form document built into it.
#include "programs/images.h"
#include "programs/support/run_program.h"

int main(int argc, char** argv) {
  return programs::run_program(argc, argv, {"the order form", programs::purchase_image()});
}

// The catalog program: the viewer over the catalogue document built into it.
#include "programs/images.h"
#include "programs/support/run_program.h"

int main(int argc, char** argv) {
  return programs::run_program(argc, argv, {"the product catalogue", programs::catalog_image()});
}

// The purchase program: the viewer over the order-form document built into it.
#include "programs/images.h"
#include "programs/support/run_program.h"

int main() { return programs::run_program(programs::purchase_image()); }

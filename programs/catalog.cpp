// The catalog program: the viewer over the catalogue document built into it.
#include "programs/images.h"
#include "programs/support/run_program.h"

int main() { return programs::run_program(programs::catalog_image()); }

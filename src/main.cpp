/*
 * Passes all arguments, program name included, to run and returns its result.
 */
#include "run.h"

int main(int argc, char** argv) { return quorl::run({argv, argv + argc}); }

#include "lib/run.h"

int main() { return quorl::run(); }

#include "lib/run.h"

int main() { quorl::run(); }

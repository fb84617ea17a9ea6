/*
 * Returns 0 once program_entry returns; start-up failures exit earlier, with status 101.
 */
#include "startup.h"

int main() {
    vantry::program_entry();
    return 0;
}

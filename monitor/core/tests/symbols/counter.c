/* A small firmware whose build output names variables of every kind the monitor meets: one of
   each type in external RAM, an array, a table in code space, and variables the memory request
   cannot reach (internal RAM, indirect RAM, a bit, a special function register). */
#include <stdint.h>

__xdata uint8_t counter8 = 0;
__xdata int8_t offset8;
__xdata uint16_t ticks;
__xdata int16_t delta;
__xdata uint32_t uptime;
__xdata int32_t balance;
__xdata uint8_t buffer[4];
__pdata uint8_t paged;
__code const uint8_t table[3] = {1, 2, 3};
__data uint8_t fast;
__idata uint8_t indirect;
__bit flag;
__sfr __at(0x80) P0;

void main(void) {
  for (;;) {
    ++counter8;
    --offset8;
    ticks += 2;
    delta -= 3;
    uptime += 5;
    balance -= 7;
    buffer[fast & 3] = table[fast % 3];
    ++fast;
    ++paged;
    ++indirect;
    flag = !flag;
    P0 = fast;
  }
}

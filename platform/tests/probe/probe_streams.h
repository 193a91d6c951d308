#pragma once
// How the probe finds its standard streams after preparing them, on each system:
// 2 when all three are open, 4 when a file opened next does not take the place of one.
namespace zelm::testing {
int standard_stream_bits();
}

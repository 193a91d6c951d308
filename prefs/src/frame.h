#pragma once
// What every frame does around the application's drawing, in the window and in the
// headless harness alike: the theme the system asks for, the repaint wished for, the
// probe's list.
namespace zelm {

// Before the toolkit's NewFrame: puts the system's light or dark style in force (light
// when the system says nothing) and forgets the last frame's repaint wish.
void begin_frame();
// After the toolkit's Render: the probe's list of this frame.
void end_frame();
// Seconds from now until a frame is wanted without input; a negative number when none is.
double repaint_delay();
// True while the toolkit holds input it has not yet taken: it takes a move, a press and a
// release that arrive together on successive frames, so the loop must draw until they are
// all taken.
bool input_pending();

}  // namespace zelm

#pragma once

// A view that keeps pictures of its own drawing between paints. Where what holds it keeps the
// result itself (a desktop board, which keeps its items as one picture), it is told to let them
// go; its next paint makes them again.

namespace plinket {

class KeepsPictures {
public:
    virtual ~KeepsPictures() = default;
    virtual void releasePictures() = 0;
};

} // namespace plinket

#pragma once

#include "Figures.h"
#include "RenderDriver.h"

#include <optional>

namespace halvyn::audit
{
// A render at another block size, and the render at the case's own size it is held against
// when that one's events had to move (see withEventsOnSharedBlockStarts); else the case's
// main render.
struct BlockRender
{
    int blockSize = 0;
    Render render;
    std::optional<Render> reference;
};

// Every figure of a case: its main render measured bus by bus, and the renders at the other
// block sizes held against theirs.
std::vector<Figure> measureCase (const AuditCase& c, const AuditInput& input, const Render& render, const std::vector<BlockRender>& otherBlocks);
} // namespace halvyn::audit

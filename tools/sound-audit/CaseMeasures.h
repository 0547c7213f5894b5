#pragma once

#include "Figures.h"
#include "RenderDriver.h"

namespace halvyn::audit
{
// Every figure of a case: its main render measured bus by bus, and the renders at the other
// block sizes (paired with their block size) held against it.
std::vector<Figure> measureCase (const AuditCase& c, const AuditInput& input, const Render& render, const std::vector<std::pair<int, Render>>& otherBlocks);
} // namespace halvyn::audit

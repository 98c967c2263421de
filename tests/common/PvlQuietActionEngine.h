#pragma once

#include "dispatch/PVLActionEngine.h"

// An action engine whose pointer primitives (the click bookkeeping, the held middle and
// right buttons, the synthetic modifiers) do nothing, for tests and benchmarks that script the rest.
class PvlQuietActionEngine : public PVLActionEngine
{
public:
    void clicked() override { }
    void middleMouseDown() override { }
    void middleMouseUp() override { }
    void rightMouseDown() override { }
    void rightMouseUp() override { }
    void releaseSyntheticModifiers(quint64) override { }
};

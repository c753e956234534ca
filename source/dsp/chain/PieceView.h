// What a stage reads to set itself for one piece: the parameter snapshot, the flags derived
// from it, the piece's final macro amounts, the module switch factors, what earlier stages
// handed on and which stages run. Built by the driver per piece; each stage reads its own
// settings from it in its own file. Units: each field's own.
#pragma once

namespace orvane
{
struct ParameterSnapshot;
struct ChainFlags;
struct MacroAmounts;
class ModuleSwitches;
struct BlockContext;
struct StagePlan;

/** A read-only view of everything one piece's stages may read. */
struct PieceView
{
    const ParameterSnapshot& snapshot;
    const ChainFlags& flags;
    const MacroAmounts& amounts;
    const ModuleSwitches& switches;
    const BlockContext& context;
    const StagePlan& plan;
};
} // namespace orvane

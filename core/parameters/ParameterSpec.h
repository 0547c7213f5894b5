#pragma once

#include "core/parameters/ModulationDestination.h"
#include "core/parameters/ParameterTypes.h"

#include <initializer_list>
#include <string>
#include <vector>

/** The record most parameters are made from: range, kind, flags, scale and the optional
    choices, labels, destination list, value curves and text function. */
struct ParameterSpec
{
    float minValue = 0.0f;
    float maxValue = 1.0f;
    ParameterType type = ParameterType::plain;
    /** Bits of ParameterFlags. */
    int flags = noParameterFlags;
    /** Factor from user units to engine units. */
    float scale = 1.0f;
    /** Engine values of an integer parameter's positions; empty for most parameters. */
    std::vector<float> choices;
    std::vector<std::string> labels;
    const std::vector<ModulationDestination>* destinations = nullptr;
    ValueCurve fromNormalised = nullptr;
    ValueCurve toNormalised = nullptr;
    ValueToText valueToText = nullptr;
    /** Names a preset stores instead of the value, which is the name's index; empty for
        every parameter of this product. */
    std::vector<std::string> namedEntries;
};

/** A spec for a SyncRateParameter: its rates and how its positions become values. */
struct SyncRateSpec : ParameterSpec
{
    /** rateKind: the positions pick rate values (the parameter ramps between them). */
    static constexpr int positionsAreChoices = 1;
    /** rateKind: the position itself is the value (the parameter is immediate and rounded). */
    static constexpr int positionIsValue = 0;

    std::vector<SyncRate> rates;
    int rateKind = positionsAreChoices;
};

/** ORs a list of ParameterFlags values. */
int combineFlags (std::initializer_list<int> flagValues) noexcept;

/** A sync-rate spec over the rates (taken in reverse order when reverse is set):
    positions 0..count-1, choices numerator / denominator of each rate, rateKind 1. */
SyncRateSpec makeSyncRateSpec (const std::vector<SyncRate>& rates, bool reverse, std::initializer_list<int> flagValues);

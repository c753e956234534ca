/*
 * Smoke test that builds a KavriProcessor and checks the name it reports.
 */
#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"
TEST (Smoke, Constructs) { KavriProcessor p; EXPECT_EQ (p.getName(), "Orvane v3"); }

/*
 * Moves the restorer's global state away from its start values, calls the reset once and checks
 * that each value is back, so that one run cannot carry its options or stop flags into the next
 * run of the same process.
 */
#include "pm/state/restorer_state.h"

#include <gtest/gtest.h>

#include <string>

#include "pm/state/start_gate.h"

namespace {

TEST(RestorerState, ResetPutsBackTheStartValuesAndTheStartGate) {
    // Each value set here differs from the one expected after the reset, so a variable that the
    // reset leaves alone makes a check fail.
    os2::QuickStart = 1;
    os2::QuitDelay = -1;
    os2::PrintLabelAtStart = os2::PrintReferencesAtStart = os2::PrintMessageAtStart = 1;
    os2::PrinterPort = '2';
    os2::PrintFile = "out.txt";
    os2::DriveName[0] = 'b';
    os2::DriveGivenOnCommandLine = 1;
    os2::CancelRequested = 1;
    os2::RestoreRunning = 1;
    os2::CloseRequested = 1;
    os2::StopExitCode = 130;
    os2::DialogWindow = 0x1234;
    os2::LabelRecordKnown();

    os2::ResetRestorerState();

    EXPECT_EQ(os2::QuickStart, 0);
    EXPECT_EQ(os2::QuitDelay, 5);
    EXPECT_EQ(os2::PrintLabelAtStart + os2::PrintReferencesAtStart + os2::PrintMessageAtStart, 0);
    EXPECT_EQ(os2::PrinterPort, 0);
    EXPECT_EQ(os2::PrintFile, nullptr);
    EXPECT_EQ(std::string(os2::DriveName), "a:");
    EXPECT_EQ(os2::DriveGivenOnCommandLine, 0);
    EXPECT_EQ(os2::CancelRequested, 0);
    EXPECT_EQ(os2::RestoreRunning, 0);
    EXPECT_EQ(os2::CloseRequested, 0);
    EXPECT_EQ(os2::StopExitCode, 0);
    EXPECT_EQ(os2::DialogWindow, 0u);
    EXPECT_FALSE(os2::LabelRecordIsKnown());
}

}  // namespace

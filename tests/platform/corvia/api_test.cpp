// Calls on handles that do not exist fail with a code and never claim success.
#include "platform/corvia/corvia.h"

#include <gtest/gtest.h>

TEST(CorviaApi, UnknownHandlesFail) {
    ASSERT_EQ(CORVIA_Initialize(), CORVIA_OK);
    uint8_t buffer[64] = {};
    int length = sizeof(buffer);
    EXPECT_LT(CORVIA_GetStateInfo(12345, CMD_GET_VERSION_INFO, nullptr, 0, buffer, &length), 0);
    EXPECT_LT(CORVIA_StopStream(12345), 0);
    EXPECT_LT(CORVIA_DestroySession(12345), 0);
    EXPECT_EQ(CORVIA_Uninitialize(), CORVIA_OK);
}

TEST(CorviaApi, SendModeIsProcessWide) {
    SetSendMode(2);
    EXPECT_EQ(GetSendMode(), 2);
    SetSendMode(1);
    EXPECT_EQ(GetSendMode(), 1);
}

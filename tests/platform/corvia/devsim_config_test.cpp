// Device descriptions on the simulator's command line and configuration file.
#include "tools/devsim/devsim_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace devsim;

// These tests pass text to ParseDeviceSpec and ParseConfigFile and check the DevSimDeviceConfig
// fields that result; no device is started. The first three cover accepted descriptions: plain
// keys, scheduled events, and profiles with code pages. The fourth runs through refused ones and
// requires an error text for each. The last writes a temporary file and parses it as sections, so
// its steps depend on order: valid content, then invalid content, then no file.
TEST(DevSimConfig, DescriptionSetsEveryKey) {
    DevSimDeviceConfig c;
    std::string error;
    // Keys are separated by commas. account and recording may repeat, and each use appends an
    // entry in the order written.
    ASSERT_TRUE(
        ParseDeviceSpec("type=5,channels=16,address=127.0.0.7,port=9000,stream-port=9001,search-port=0,"
                        "header=24,zone=8,size=640x480,firmware=V2 Build 150101,key-interval=50,live-idle=1,"
                        "replay-speed=2.5,"
                        "account=admin:pw:0:all,account=guest:g:2:live+playback,"
                        "recording=3:1000:2000:64:1:0,recording=3:3000:3000,record-states=2/255/-1",
                        c, &error))
        << error;
    EXPECT_EQ(c.type, 5);
    EXPECT_EQ(c.channels, 16);
    EXPECT_EQ(c.address, "127.0.0.7");
    EXPECT_EQ(c.messagePort, 9000);
    EXPECT_EQ(c.streamPort, 9001);
    EXPECT_EQ(c.searchPort, 0);
    EXPECT_EQ(c.headerSize, 24);
    EXPECT_EQ(c.zoneIndex, 8);
    EXPECT_EQ(c.width, 640);
    EXPECT_EQ(c.keyInterval, 50);
    EXPECT_TRUE(c.liveIdle);
    EXPECT_EQ(c.replaySpeed, 2.5);
    EXPECT_EQ(c.firmware, "V2 Build 150101");
    ASSERT_EQ(c.accounts.size(), 2u);
    EXPECT_EQ(c.accounts[1].group, 2);
    // Rights joined by + are combined as flags, so live+playback gives both bits.
    EXPECT_EQ(c.accounts[1].rights, kRightLive | kRightPlayback);
    ASSERT_EQ(c.recordings.size(), 2u);
    EXPECT_EQ(c.recordings[0].channel, 3);
    EXPECT_EQ(c.recordings[0].end, 2000u);
    // The record type is the fifth field of 3:1000:2000:64:1:0.
    EXPECT_EQ(c.recordings[0].recordType, 1);
    // An entry of no length, as devices report them.
    EXPECT_EQ(c.recordings[1].start, 3000u);
    // An end equal to the start is accepted, while an end before it, as in 0:20:10, is refused.
    EXPECT_EQ(c.recordings[1].end, 3000u);
    // The states are separated by slashes because a comma would begin the next key. 255 is
    // accepted and 256 is refused.
    EXPECT_EQ(c.recordStates, (std::vector<int>{2, 255, -1}));
}

TEST(DevSimConfig, ScheduledEventsTakeAnIndexPeriodLengthAndFirstTime) {
    DevSimDeviceConfig c;
    std::string error;
    ASSERT_TRUE(
        ParseDeviceSpec("motion=2:30:5,alarm-input=10:0.5:0.25:0,video-loss=63:86400:0.01:12.5", c, &error))
        << error;
    // All three kinds share one list in the order written, so the indexes below follow the
    // description.
    ASSERT_EQ(c.scheduledEvents.size(), 3u);
    const DevSimScheduledEvent& motion = c.scheduledEvents[0];
    EXPECT_EQ(motion.kind, DevSimScheduledEvent::kMotion);
    EXPECT_EQ(motion.index, 2);
    EXPECT_EQ(motion.everyS, 30);
    EXPECT_EQ(motion.lengthS, 5);
    EXPECT_EQ(motion.firstS, 30); // without a first time: one period after the start
    const DevSimScheduledEvent& input = c.scheduledEvents[1];
    EXPECT_EQ(input.kind, DevSimScheduledEvent::kAlarmInput);
    EXPECT_EQ(input.index, 10);
    // Values such as 0.5 and 12.5 are exact in binary floating point, so they can be compared
    // without a tolerance.
    EXPECT_EQ(input.everyS, 0.5);
    // A first time given as 0 is kept and does not fall back to one period, which would be 0.5
    // here.
    EXPECT_EQ(input.firstS, 0);
    const DevSimScheduledEvent& loss = c.scheduledEvents[2];
    EXPECT_EQ(loss.kind, DevSimScheduledEvent::kVideoLoss);
    EXPECT_EQ(loss.index, 63);
    EXPECT_EQ(loss.firstS, 12.5);
}

TEST(DevSimConfig, ProfilesSetTheFirmwareGenerationAndTextCodePage) {
    struct Case {
        const char* description;
        const char* firmware;
        int codePage;
    };
    // The last two cases differ only in code page and expect the same firmware, so codepage must
    // leave the profile's firmware alone.
    const Case cases[] = {
        {"profile=old", "V1.0.0 Build 131120", 65001},
        {"profile=mid,codepage=936", "V1.1.0 Build 140110", 936},
        {"profile=new,codepage=65001", "V1.2.0 Build 140301", 65001},
        {"profile=new,codepage=1252", "V1.2.0 Build 140301", 1252},
    };
    for (const auto& c : cases) {
        DevSimDeviceConfig config;
        std::string error;
        ASSERT_TRUE(ParseDeviceSpec(c.description, config, &error)) << error;
        EXPECT_EQ(config.firmware, c.firmware) << c.description;
        EXPECT_EQ(config.textCodePage, c.codePage) << c.description;
    }
}

TEST(DevSimConfig, BadDescriptionsAreRefusedWithAReason) {
    // Several entries sit just past a limit: 641 is an odd width, and index 64 follows the
    // accepted 63. Others test number parsing: 4x and 30s have trailing text, and nan compares
    // false against any bound, so a plain range check could let it through.
    const char* bad[] = {"type=7",
                         "channels=0",
                         "port=70000",
                         "header=20",
                         "zone=40",
                         "size=641x480",
                         "size=640",
                         "account=",
                         "account=a",
                         "account=a:b:3",
                         "account=a:b:0:fly",
                         "recording=0:20:10",
                         "recording=0:1",
                         "colour=red",
                         "type",
                         "channels=4x",
                         "replay-speed=0",
                         "replay-speed=fast",
                         "replay-speed=",
                         "replay-speed=101",
                         "profile=newest",
                         "codepage=1251",
                         "record-states=1/2/3/4/5",
                         "record-states=256",
                         "record-states=1//2",
                         "motion=0:30",
                         "motion=0:30:5:1:2",
                         "motion=-1:30:5",
                         "motion=64:30:5",
                         "motion=0:30:30", // it would end when the next one begins
                         "motion=0:0.05:0.01",
                         "motion=0:30:0",
                         "motion=0:30:5:-1",
                         "motion=0:nan:5",
                         "motion=0:30s:5",
                         "alarm-input=11:30:5", // the device's tamper codes, not an input
                         "video-loss=0:30:"};
    for (const char* description : bad) {
        DevSimDeviceConfig c;
        std::string error;
        EXPECT_FALSE(ParseDeviceSpec(description, c, &error)) << description;
        // The string is new for each description, so any text in it comes from this call.
        EXPECT_FALSE(error.empty()) << description;
    }
}

TEST(DevSimConfig, FileHoldsOneSectionPerDevice) {
    std::string path =
        std::string(getenv("TESSARON_HOME") ? getenv("TESSARON_HOME") : "/tmp") + "/devsim.conf";
    {
        // The inner scope closes the stream, which flushes the text to disk before the parser
        // opens the file.
        std::ofstream f(path);
        // The text also covers a comment line, a comment after a value, a space after the address
        // and a blank line between sections.
        f << "# two devices\n[device]\ntype=2\naddress=127.0.0.2 \n\n[device]\ntype=5  # an "
             "NVR\nchannels=4\n";
    }
    std::vector<DevSimDeviceConfig> devices;
    std::string error;
    ASSERT_TRUE(ParseConfigFile(path, devices, &error)) << error;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].address, "127.0.0.2");
    EXPECT_EQ(devices[1].type, 5);
    EXPECT_EQ(devices[1].channels, 4);
    {
        // Opening the stream again truncates the file, leaving a key that stands before any
        // [device] line.
        std::ofstream f(path);
        f << "type=2\n";
    }
    devices.clear();
    EXPECT_FALSE(ParseConfigFile(path, devices, &error));
    EXPECT_NE(error.find(":1:"), std::string::npos);
    std::remove(path.c_str());
    // With the file removed, the same call must fail because there is nothing to open.
    EXPECT_FALSE(ParseConfigFile(path, devices, &error));
}

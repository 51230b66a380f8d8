#pragma once
// The microphone's recording level in the system mixer, with change notifications. The settings
// object holds the program's one control.

class CVolumeControl {
public:
    CVolumeControl() = default;
    CVolumeControl(const CVolumeControl&) = delete;
    CVolumeControl& operator=(const CVolumeControl&) = delete;
};

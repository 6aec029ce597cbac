/*
 * Counts submitted frames and draws nothing; reading pixels back empties the image and fails.
 */
#include "engine/render/NullRenderDevice.h"

NullRenderDevice::~NullRenderDevice() { ReleaseAllResources(); }

bool NullRenderDevice::ReadPixels(Image& out) {
    out = Image();
    return false;
}

void NullRenderDevice::Submit(const FrameData&, FrameStats&) { ++framesSubmitted; }

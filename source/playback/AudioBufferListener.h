#pragma once

namespace zarnquill
{
// Events of one pad player, sent on the thread that renders the pad.
class AudioBufferListener
{
public:
    virtual ~AudioBufferListener() = default;
    virtual void audioBufferPlaybackStarted (int /*padIndex*/) {}
    virtual void audioBufferPlaybackStopped (int /*padIndex*/) {}
    virtual void audioBufferSliceChanged (int /*padIndex*/, int /*slice*/) {}
    virtual void audioBufferPositionChanged (int /*padIndex*/, double /*seconds*/) {}
};
} // namespace zarnquill

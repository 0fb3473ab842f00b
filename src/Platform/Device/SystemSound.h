#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sv {

// Uncompressed PCM samples, 16-bit signed little-endian, interleaved.
struct PcmSound {
    int sampleRate = 0;
    int channelCount = 0;
    QByteArray samples;

    [[nodiscard]] qint64 frameCount() const { return channelCount ? samples.size() / (2 * channelCount) : 0; }
    [[nodiscard]] double duration() const { return sampleRate ? double(frameCount()) / sampleRate : 0; }
};

// Reads an uncompressed AIFF file (8, 16, 24 or 32-bit big-endian PCM); none for anything else.
[[nodiscard]] std::optional<PcmSound> decodeAiff(const QByteArray& data);

// Short interface sounds, played through Qt Multimedia on the default audio output.
class SystemSound {
public:
    // Plays an AIFF file without waiting for it; false when it cannot be read or there is
    // no audio output (the reason is logged).
    static bool playFile(const QString& path);
    // Phones vibrate with an alert; a desktop has nothing to vibrate.
    static void vibrate() { }
};

} // namespace sv

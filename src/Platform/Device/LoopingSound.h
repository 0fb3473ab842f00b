#pragma once

#include <Platform/Device/SystemSound.h>

#include <QObject>
#include <QPointer>

#include <memory>

class QAudioSink;
class QIODevice;

namespace sv {

// A sound played over and over, the way the phone's audio player loops: made from an
// uncompressed AIFF file, told how many times to repeat (-1: until stopped), prepared, then
// played and stopped at will. Without an audio output it stays silent but keeps its state.
class LoopingSound : public QObject {
    Q_OBJECT
public:
    // None when the file cannot be read or is not an uncompressed AIFF.
    [[nodiscard]] static std::unique_ptr<LoopingSound> fromFile(const QString& path);
    explicit LoopingSound(PcmSound sound, QObject* parent = nullptr);
    ~LoopingSound() override;

    // Times the sound plays after the first: 0 once, -1 for ever.
    [[nodiscard]] int numberOfLoops() const { return m_loops; }
    void setNumberOfLoops(int loops) { m_loops = loops; }
    // Readies the audio output; false when there is none.
    bool prepareToPlay();
    // Plays from the start, or carries on when already playing.
    void play();
    void stop();
    [[nodiscard]] bool isPlaying() const { return m_playing; }
    [[nodiscard]] const PcmSound& sound() const { return m_sound; }

    // Bytes of the repeated sound from `offset` on, as the output reads them: the sound again
    // and again, `loops` + 1 times in all (or without end).
    [[nodiscard]] static QByteArray loopedBytes(const QByteArray& samples, qint64 offset, qint64 length, int loops);

private:
    PcmSound m_sound;
    int m_loops = 0;
    bool m_playing = false;
    QPointer<QAudioSink> m_sink;
    QPointer<QIODevice> m_device;
};

} // namespace sv

#include <Platform/Device/LoopingSound.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <cstring>

Q_LOGGING_CATEGORY(lcLoopingSound, "skyvane.platform.device.sound")

namespace sv {

namespace {

// Reads the samples round and round, and ends after the last repeat.
class LoopedDevice : public QIODevice {
public:
    LoopedDevice(QByteArray samples, int loops, QObject* parent)
        : QIODevice(parent)
        , m_samples(std::move(samples))
        , m_loops(loops)
    {
    }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        return m_loops < 0 ? qint64(1) << 30 : std::max<qint64>(0, m_samples.size() * (m_loops + 1) - m_position);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const QByteArray bytes = LoopingSound::loopedBytes(m_samples, m_position, maxSize, m_loops);
        std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        m_position += bytes.size();
        // Keep the position small while looping for ever.
        if (m_loops < 0 && !m_samples.isEmpty())
            m_position %= m_samples.size();
        return bytes.size();
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_samples;
    int m_loops;
    qint64 m_position = 0;
};

} // namespace

QByteArray LoopingSound::loopedBytes(const QByteArray& samples, qint64 offset, qint64 length, int loops)
{
    if (samples.isEmpty() || length <= 0)
        return {};
    const qint64 total = loops < 0 ? -1 : samples.size() * qint64(loops + 1);
    if (total >= 0)
        length = std::min(length, std::max<qint64>(0, total - offset));
    QByteArray out;
    out.reserve(length);
    qint64 at = offset % samples.size();
    while (out.size() < length) {
        const qint64 piece = std::min<qint64>(length - out.size(), samples.size() - at);
        out.append(samples.constData() + at, piece);
        at = (at + piece) % samples.size();
    }
    return out;
}

std::unique_ptr<LoopingSound> LoopingSound::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto pcm = decodeAiff(file.readAll());
    if (!pcm)
        return nullptr;
    return std::make_unique<LoopingSound>(std::move(*pcm));
}

LoopingSound::LoopingSound(PcmSound sound, QObject* parent)
    : QObject(parent)
    , m_sound(std::move(sound))
{
}

LoopingSound::~LoopingSound()
{
    stop();
}

bool LoopingSound::prepareToPlay()
{
    if (m_sink)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(m_sound.sampleRate);
    format.setChannelCount(m_sound.channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    m_sink = new QAudioSink(device, format, this);
    return true;
}

void LoopingSound::play()
{
    if (m_playing)
        return;
    m_playing = true;
    if (!prepareToPlay()) {
        qCInfo(lcLoopingSound) << "No audio output; the looped sound stays silent";
        return;
    }
    m_device = new LoopedDevice(m_sound.samples, m_loops, this);
    m_device->open(QIODevice::ReadOnly);
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // A finite loop has played out.
        if (state == QAudio::IdleState)
            stop();
    });
    m_sink->start(m_device);
}

void LoopingSound::stop()
{
    m_playing = false;
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
    if (m_device) {
        m_device->close();
        m_device->deleteLater();
    }
}

} // namespace sv

#include <Platform/Device/SystemSound.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>

Q_LOGGING_CATEGORY(lcSound, "skyvane.platform.device.sound")

namespace sv {

namespace {

// AIFF keeps its sample rate as an 80-bit IEEE 754 extended float.
double readExtended(const uchar* bytes)
{
    const int exponent = ((bytes[0] & 0x7f) << 8 | bytes[1]) - 16383;
    const quint64 mantissa = qFromBigEndian<quint64>(bytes + 2);
    const double value = std::ldexp(double(mantissa), exponent - 63);
    return (bytes[0] & 0x80) ? -value : value;
}

} // namespace

std::optional<PcmSound> decodeAiff(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < 12 || data.left(4) != "FORM" || data.mid(8, 4) != "AIFF")
        return std::nullopt;
    int channels = 0;
    int bits = 0;
    quint32 frames = 0;
    double rate = 0;
    const uchar* sound = nullptr;
    qint64 soundBytes = 0;
    qint64 offset = 12;
    while (offset + 8 <= data.size()) {
        const QByteArray id = data.mid(offset, 4);
        const qint64 size = qFromBigEndian<quint32>(bytes + offset + 4);
        const qint64 body = offset + 8;
        if (body + size > data.size())
            return std::nullopt;
        if (id == "COMM" && size >= 18) {
            channels = qFromBigEndian<qint16>(bytes + body);
            frames = qFromBigEndian<quint32>(bytes + body + 2);
            bits = qFromBigEndian<qint16>(bytes + body + 6);
            rate = readExtended(bytes + body + 8);
        } else if (id == "SSND" && size >= 8) {
            const quint32 dataOffset = qFromBigEndian<quint32>(bytes + body);
            if (8 + qint64(dataOffset) > size)
                return std::nullopt;
            sound = bytes + body + 8 + dataOffset;
            soundBytes = size - 8 - dataOffset;
        }
        offset = body + size + (size & 1);
    }
    if (channels <= 0 || rate < 1 || rate > 384000 || !sound || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return std::nullopt;
    const int width = bits / 8;
    const qint64 available = soundBytes / (width * channels);
    const qint64 count = std::min<qint64>(frames, available) * channels;

    PcmSound pcm;
    pcm.sampleRate = int(std::lround(rate));
    pcm.channelCount = channels;
    pcm.samples.resize(count * 2);
    auto* out = reinterpret_cast<uchar*>(pcm.samples.data());
    for (qint64 i = 0; i < count; ++i) {
        // Keep the two most significant bytes of each big-endian sample.
        const uchar* sample = sound + i * width;
        qint16 value = width == 1 ? qint16(qint8(sample[0]) * 256) : qFromBigEndian<qint16>(sample);
        qToLittleEndian<qint16>(value, out + i * 2);
    }
    return pcm;
}

bool SystemSound::playFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSound) << "Error: cannot read the sound" << path;
        return false;
    }
    const auto pcm = decodeAiff(file.readAll());
    if (!pcm) {
        qCWarning(lcSound) << "Error: not an uncompressed AIFF sound:" << path;
        return false;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        qCInfo(lcSound) << "No audio output; sound not played:" << path;
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(pcm->sampleRate);
    format.setChannelCount(pcm->channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    auto* sink = new QAudioSink(device, format);
    auto* buffer = new QBuffer(sink);
    buffer->setData(pcm->samples);
    buffer->open(QIODevice::ReadOnly);
    // The sink looks after itself: it goes once the sound has played out.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            sink->stop();
            sink->deleteLater();
        }
    });
    sink->start(buffer);
    if (sink->error() != QAudio::NoError) {
        qCWarning(lcSound) << "Error: the audio output refused the sound" << path << sink->error();
        sink->deleteLater();
        return false;
    }
    return true;
}

} // namespace sv

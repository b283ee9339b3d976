// Writes the client's arrival sound: a short two-note chime (E6 then A6 with
// a soft attack and an exponential decay), 16-bit mono PCM at 22,050 Hz.
//   makesound OUTPUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rate = 22050;

void put16(std::vector<unsigned char> &out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// One note into samples, starting at start seconds, lasting length seconds.
void note(std::vector<double> &samples, double start, double length, double frequency)
{
    const double pi = std::acos(-1.0);
    const int first = static_cast<int>(start * Rate);
    const int count = static_cast<int>(length * Rate);
    for (int i = 0; i < count && first + i < static_cast<int>(samples.size()); ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double attack = std::fmin(1.0, t / 0.005);
        const double decay = std::exp(-t * 7.0);
        // The fundamental with a little of the octave for a bell-like tone.
        const double tone = std::sin(2 * pi * frequency * t) + 0.25 * std::sin(4 * pi * frequency * t);
        samples[static_cast<size_t>(first + i)] += 0.35 * attack * decay * tone;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesound OUTPUT.wav\n");
        return 2;
    }
    std::vector<double> samples(static_cast<size_t>(0.6 * Rate), 0.0);
    note(samples, 0.0, 0.35, 1318.51); // E6
    note(samples, 0.12, 0.48, 1760.0); // A6

    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    for (char c : {'R', 'I', 'F', 'F'})
        out.push_back(static_cast<unsigned char>(c));
    put32(out, 36 + dataBytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        out.push_back(static_cast<unsigned char>(c));
    put32(out, 16); // PCM header size
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, Rate);
    put32(out, Rate * 2); // bytes per second
    put16(out, 2);        // block align
    put16(out, 16);       // bits per sample
    for (char c : {'d', 'a', 't', 'a'})
        out.push_back(static_cast<unsigned char>(c));
    put32(out, dataBytes);
    for (double s : samples) {
        const double clipped = std::fmax(-1.0, std::fmin(1.0, s));
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767))));
    }

    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

#pragma once

// Real FFT of 2^log2Size floats, in place: two radix-2 stages per pass over
// split real and imaginary arrays for the common sizes, radix 2 in place
// beyond them (vector code where the processor allows).
//
// Packed layout of a transformed block of N floats: pair 0 holds the real
// values of the DC bin and of the Nyquist bin, pair k (1 .. N/2 - 1) the real
// and imaginary parts of bin k. The forward transform gives the plain DFT sums
// (sum of x[n] e^(-2 pi i k n / N)); the inverse divides by N, so a forward
// transform followed by the inverse returns the input.
//
// Sizes from 2 (log2Size 1) to 65536 (log2Size 16) are supported; any other
// size leaves the data untouched and answers false. The transforms need no
// scratch memory and allocate nothing; the only shared state is the table set
// below, which is built once and only read afterwards.

/** Twiddle factors and bit-reversal indices for every supported size, built in
    one go. Immutable once constructed, so any number of threads may run
    transforms on it at once. */
class FFTSetup
{
public:
    static constexpr int minLog2Size = 1;
    static constexpr int maxLog2Size = 16;

    FFTSetup();
    ~FFTSetup();

    FFTSetup(const FFTSetup&) = delete;
    FFTSetup& operator=(const FFTSetup&) = delete;

    /** The process-wide tables, made on first use (initialiseSignalProcessing
        makes them at start-up). */
    static const FFTSetup& getShared();

    bool forward(float* data, int log2Size) const noexcept;
    bool inverse(float* data, int log2Size) const noexcept;

private:
    // twiddleRe/Im[h + j] = e^(-i pi j / h) for every power of two h and j < h:
    // stage h of any complex transform reads entries h .. 2h - 1.
    float* twiddleRe = nullptr;
    float* twiddleIm = nullptr;
    // Bit-reversed indices for the largest complex transform; a smaller one
    // shifts them right.
    unsigned short* reversed = nullptr;
    // Set once at construction: the processor runs the AVX2 + FMA code.
    bool useAvx2 = false;

    template<bool inverseDirection>
    void complexTransform(float* data, int log2Points) const noexcept;
};

/** In-place forward real FFT; realOut and imagOut (when given) receive data and
    data + 1, the starts of the interleaved real and imaginary parts. */
bool forwardRealFFT(float* data, int log2Size, float** realOut = nullptr, float** imagOut = nullptr) noexcept;

/** In-place inverse of forwardRealFFT. */
bool inverseRealFFT(float* data, int log2Size) noexcept;

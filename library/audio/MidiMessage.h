#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

namespace VOKA
{

/** One MIDI event: its bytes (a channel message, a system message, a
    system-exclusive block or a file meta event) and a time stamp whose unit is
    the owner's (seconds for devices and playback, ticks while a file is read).

    Messages of up to four bytes live inside the object; longer ones in a heap
    block that the message owns and copies with itself. Every accessor stays
    inside the message's bytes, whatever their content. */
class MidiMessage
{
public:
    //==============================================================================
    MidiMessage(const void* data, int dataSize, double timeStamp = 0.0);
    MidiMessage(int byte1, double timeStamp = 0.0);
    MidiMessage(int byte1, int byte2, double timeStamp = 0.0);
    MidiMessage(int byte1, int byte2, int byte3, double timeStamp = 0.0);
    MidiMessage(const MidiMessage& other);
    MidiMessage(const MidiMessage& other, double newTimeStamp);
    MidiMessage(MidiMessage&& other) noexcept;

    /** Parses one event from a device byte stream with running status.

        numBytesUsed is how many of the maxBytesToUse bytes the event took
        (never more than maxBytesToUse). Without a status byte at data and
        without a valid lastStatusByte the message is empty (size 0).
        System exclusive runs to the first 0xF7 or the end of the bytes;
        0xFF is read as a file meta event. */
    MidiMessage(const uint8* data, int maxBytesToUse, int& numBytesUsed, int lastStatusByte, double timeStamp = 0.0);

    ~MidiMessage();

    MidiMessage& operator=(const MidiMessage& other);
    MidiMessage& operator=(MidiMessage&& other) noexcept;

    //==============================================================================
    const uint8* getRawData() const noexcept { return data; }
    int getRawDataSize() const noexcept { return size; }

    double getTimeStamp() const noexcept { return timeStamp; }
    void setTimeStamp(double newTimeStamp) noexcept { timeStamp = newTimeStamp; }
    void addToTimeStamp(double delta) noexcept { timeStamp += delta; }

    //==============================================================================
    /** 1..16 for channel messages, 0 for system messages. */
    int getChannel() const noexcept;
    bool isForChannel(int channel) const noexcept;
    void setChannel(int channel) noexcept;

    //==============================================================================
    bool isNoteOn() const noexcept;
    bool isNoteOff() const noexcept;
    bool isNoteOnOrOff() const noexcept;
    int getNoteNumber() const noexcept;
    void setNoteNumber(int newNoteNumber) noexcept;
    int getVelocity() const noexcept;
    float getFloatVelocity() const noexcept;
    void setVelocity(float newVelocity) noexcept;
    void multiplyVelocity(float scaleFactor) noexcept;

    bool isAftertouch() const noexcept;
    int getAfterTouchValue() const noexcept;
    bool isProgramChange() const noexcept;
    int getProgramChangeNumber() const noexcept;
    bool isPitchWheel() const noexcept;
    int getPitchWheelValue() const noexcept;
    bool isController() const noexcept;
    int getControllerNumber() const noexcept;
    int getControllerValue() const noexcept;
    bool isAllNotesOff() const noexcept;
    bool isAllSoundOff() const noexcept;

    bool isSongPositionPointer() const noexcept;
    int getSongPositionPointerMidiBeat() const noexcept;
    bool isQuarterFrame() const noexcept;
    int getQuarterFrameSequenceNumber() const noexcept;
    int getQuarterFrameValue() const noexcept;
    bool isMidiStart() const noexcept;
    bool isMidiStop() const noexcept;
    bool isMidiClock() const noexcept;
    bool isActiveSense() const noexcept;

    bool isSysEx() const noexcept;
    /** The bytes after 0xF0, or null for other messages. */
    const uint8* getSysExData() const noexcept;
    /** The bytes between 0xF0 and the closing 0xF7. */
    int getSysExDataSize() const noexcept;

    //==============================================================================
    bool isMetaEvent() const noexcept;
    /** The meta type (byte 1), or -1 for any other message. */
    int getMetaEventType() const noexcept;
    /** The meta event's data length, limited to the bytes the message holds. */
    int getMetaEventLength() const noexcept;
    /** The meta event's data, just after its length bytes. */
    const uint8* getMetaEventData() const noexcept;

    bool isSequenceNumberMetaEvent() const noexcept;
    bool isTextMetaEvent() const noexcept;
    bool isTrackNameEvent() const noexcept;
    bool isEndOfTrackMetaEvent() const noexcept;
    bool isTempoMetaEvent() const noexcept;
    bool isTimeSignatureMetaEvent() const noexcept;
    bool isKeySignatureMetaEvent() const noexcept;
    bool isMidiChannelMetaEvent() const noexcept;
    int getMidiChannelMetaEventChannel() const noexcept;
    String getTextFromTextMetaEvent() const;
    /** Positive for sharps, negative for flats. */
    int getKeySignatureNumberOfSharpsOrFlats() const noexcept;
    double getTempoSecondsPerQuarterNote() const noexcept;
    void getTimeSignatureInfo(int& numerator, int& denominator) const noexcept;

    /** Seconds per tick for a file's division word: ticks per quarter note when
        positive (at this tempo event's tempo, else 120 beats per minute),
        otherwise SMPTE frames and ticks per frame. */
    double getTickLengthSeconds(int timeFormat) const noexcept;

    //==============================================================================
    static MidiMessage noteOn(int channel, int noteNumber, uint8 velocity);
    static MidiMessage noteOn(int channel, int noteNumber, float velocity);
    static MidiMessage noteOff(int channel, int noteNumber);
    static MidiMessage aftertouchChange(int channel, int noteNumber, int aftertouchValue);
    static MidiMessage programChange(int channel, int programNumber);
    static MidiMessage pitchWheel(int channel, int position);
    static MidiMessage controllerEvent(int channel, int controllerType, int value);
    static MidiMessage allNotesOff(int channel);
    static MidiMessage allSoundOff(int channel);
    static MidiMessage allControllersOff(int channel);
    static MidiMessage masterVolume(float volume);
    static MidiMessage sysExMessage(const uint8* sysexData, int dataSize);
    static MidiMessage songPositionPointer(int positionInMidiBeats);
    static MidiMessage quarterFrame(int sequenceNumber, int value);
    static MidiMessage midiStart();
    static MidiMessage midiStop();
    static MidiMessage midiClock();
    static MidiMessage tempoMetaEvent(int microsecondsPerQuarterNote);
    static MidiMessage timeSignatureMetaEvent(int numerator, int denominator);
    static MidiMessage midiChannelMetaEvent(int channel);
    static MidiMessage endOfTrack();

    //==============================================================================
    /** The largest variable-length number: four bytes of seven bits. */
    static constexpr int maxVariableLengthValue = 0x0FFFFFFF;

    /** Reads a variable-length number (seven bits a byte, most significant
        first) of at most four bytes. Answers -1 when the fourth byte still
        says more follow. */
    static int readVariableLengthValue(const uint8* data, int& numBytesUsed) noexcept;

    /** As above, never looking past maxBytes bytes; -1 when the number runs
        past them or past four bytes. */
    static int readVariableLengthValue(const uint8* data, int maxBytes, int& numBytesUsed) noexcept;

    /** Writes value (0 .. maxVariableLengthValue) into dest (room for 4 bytes);
        answers the number of bytes, 0 when the value does not fit. */
    static int writeVariableLengthValue(uint8* dest, int64 value) noexcept;

    /** Data bytes that follow a status byte in a channel or system-common
        message (0 for sysex, meta and real-time statuses and for non-status bytes). */
    static int getMessageLengthFromStatusByte(int statusByte) noexcept;

    static String getMidiNoteName(int noteNumber, bool useSharps, bool includeOctaveNumber, int octaveOffset);
    /** Equal temperament with A 440 Hz at note 69. */
    static double getNoteFrequency(int noteNumber) noexcept;
    static String getInstrumentName(int programNumber);
    static String getInstrumentFamilyName(int familyNumber);
    static String getDrumSoundName(int noteNumber);
    static String getControllerName(int controllerNumber);

private:
    double timeStamp = 0.0;
    uint8* data;
    uint8 inlineData[4] = {};
    int size = 0;

    bool isHeap() const noexcept { return data != inlineData; }
    int byteAt(int index) const noexcept { return index < size ? data[index] : 0; }
    int status() const noexcept { return byteAt(0); }
    void allocate(int numBytes);
    void release() noexcept;
    void copyBytesFrom(const MidiMessage& other);
    /** Bytes of the meta event's length number and its value, within the message. */
    void metaLengthInfo(int& lengthBytes, int& length) const noexcept;
};

} // namespace VOKA

#pragma once

#include "library/core/String.h"

#include <memory>

namespace VOKA
{

class File;
class Image;
class InputStream;

//==============================================================================
/** An image file format that can recognise and decode its files. */
class ImageFileFormat
{
public:
    virtual ~ImageFileFormat() = default;

    virtual String getFormatName() = 0;

    /** Reads the first bytes and checks the format's signature. */
    virtual bool canUnderstand(InputStream& input) = 0;

    /** Decodes the stream into a new image (the caller owns it), or null. */
    virtual Image* decodeImage(InputStream& input) = 0;

    //==============================================================================
    /** The PNG, JPEG or GIF format that understands the stream, or null; the
        stream is left where it was. */
    static ImageFileFormat* findFormatForStream(InputStream& input);

    /** Each answers a new image (the caller owns it) or null. */
    static std::unique_ptr<Image> loadFrom(InputStream& input);
    static std::unique_ptr<Image> loadFrom(const File& file);
    static std::unique_ptr<Image> loadFrom(const void* rawData, int numBytes);

protected:
    ImageFileFormat() = default;
};

//==============================================================================
/** PNG through libpng. Every colour type, bit depth and interlacing is read:
    images with an alpha channel or a transparency chunk become ARGB. */
class PNGImageFormat : public ImageFileFormat
{
public:
    String getFormatName() override;
    bool canUnderstand(InputStream& input) override;
    Image* decodeImage(InputStream& input) override;
};

/** JPEG (JFIF) through libjpeg; always an RGB image. */
class JPEGImageFormat : public ImageFileFormat
{
public:
    String getFormatName() override;
    bool canUnderstand(InputStream& input) override;
    Image* decodeImage(InputStream& input) override;
};

/** GIF through GIFLoader: the first image of the file. */
class GIFImageFormat : public ImageFileFormat
{
public:
    String getFormatName() override;
    bool canUnderstand(InputStream& input) override;
    Image* decodeImage(InputStream& input) override;
};

} // namespace VOKA

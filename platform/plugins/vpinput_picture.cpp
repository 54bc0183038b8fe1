// Picture input plug-in: decodes JPEG, PNG and BMP files (album artwork)
// with Qt's image readers and hands the pixels over as 32-bit ARGB rows.
#include <QImage>
#include <QImageReader>

#include "InputPluginCommon.h"

namespace {

const Tvpinput_plugin_Format_Record Formats[] = {
    {"JPEG Picture", ".jpg"},
    {"JPEG Picture", ".jpeg"},
    {"PNG Picture", ".png"},
    {"Bitmap Picture", ".bmp"},
};

const Tvpinput_plugin_INFO Info = {
    100, 0, "Velmora Picture Reader", VPINPUT_TYPE_PICTURE, 0, "",
    sizeof(Formats) / sizeof(Formats[0]), 0, Formats};

TInputPluginResult Result;
QImage Picture;  // the pixels behind Result, until Finish

void Clear() {
  Result.Clear();
  Picture = QImage();
}

int32_t Begin() {
  Clear();
  return 0;
}

int32_t OpenFile(const char *input_plugin_InputFileName) {
  Clear();
  // The reader caps what a damaged or hostile header may make it allocate.
  QImageReader Reader(QString::fromUtf8(input_plugin_InputFileName));
  Reader.setAutoTransform(true);
  QImage Image = Reader.read();
  if (Image.isNull()) return 1;
  Picture = Image.convertToFormat(QImage::Format_ARGB32);
  Result.Record.PicturePixels = Picture.constBits();
  Result.Record.PictureWidth = Picture.width();
  Result.Record.PictureHeight = Picture.height();
  Result.Record.PictureStride = int32_t(Picture.bytesPerLine());
  Result.Record.PictureFormat = VPINPUT_PICTURE_ARGB32;
  return 0;
}

void Finish() { Clear(); }

Tvpinput_plugin_structure Plugin = {0, nullptr, &Result.Record, &Info,
                                    Begin, OpenFile, nullptr, Finish};

}  // namespace

VPINPUT_PLUGIN_EXPORT Tvpinput_plugin_structure *vpinput_Plugin_Interface(void) { return &Plugin; }

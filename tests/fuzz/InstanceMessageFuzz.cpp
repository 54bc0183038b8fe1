// The second start's message: what decodes, encoded again, decodes to the
// same parameters; making them absolute keeps their number.
#include "FuzzSupport.h"
#include "remote/UniqueInstance.h"

QList<QByteArray> FuzzSeeds() {
  return {EncodeInstanceMessage({}), EncodeInstanceMessage({QStringLiteral("/music/a.mp3")}),
          EncodeInstanceMessage({QStringLiteral("http://radio.example/live"), QStringLiteral("/x/ünï.ogg"), QString()})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
  QStringList params;
  if (DecodeInstanceMessage(body, params)) {
    QStringList again;
    FUZZ_CHECK(DecodeInstanceMessage(EncodeInstanceMessage(params), again) && again == params);
    FUZZ_CHECK(MakeParametersAbsolute(params, QStringLiteral("/work")).size() == params.size());
  }
  return 0;
}

// The carried images as a program linked with wiremon_firmware finds them: by name under
// the prefix /FILE with an explicit German locale, uncompressed, and byte for byte the
// images that the build assembled.

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QResource>
#include <QString>

#include <gtest/gtest.h>

namespace {

QByteArray builtImage(const char *name)
{
    QFile file(QStringLiteral(FIRMWARE_IMAGES_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class CarriedImage : public testing::TestWithParam<const char *> {};

TEST_P(CarriedImage, FoundWithGermanLocaleAndUnchanged)
{
    const QByteArray expected = builtImage(GetParam());
    ASSERT_FALSE(expected.isEmpty()) << "image not built: " << GetParam();

    const QResource resource(QStringLiteral(":/FILE/") + QLatin1String(GetParam()),
                             QLocale(QLocale::German));
    ASSERT_TRUE(resource.isValid());
    EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
    EXPECT_EQ(resource.size(), expected.size());
    EXPECT_EQ(resource.uncompressedData(), expected);
}

TEST_P(CarriedImage, OnlyInGerman)
{
    const QResource resource(QStringLiteral(":/FILE/") + QLatin1String(GetParam()),
                             QLocale(QLocale::English));
    EXPECT_FALSE(resource.isValid());
}

// The build's list of carried images (monitor/firmware/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(Firmware, CarriedImage, testing::Values(FIRMWARE_IMAGE_NAMES));

} // namespace

// Preloaded into the built wiremon (LD_PRELOAD), this stands in for the event loop: when the
// program has started and calls QApplication::exec(), it looks up the carried images among
// the program's own resources, compares them with the built images in $FIRMWARE_IMAGES,
// prints one line per image and ends the program with 0 only if every image of the build's list
// (FIRMWARE_IMAGE_NAMES) was found whole.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QResource>
#include <QString>

#include <cstdio>
#include <cstdlib>

int QApplication::exec()
{
    const char *directory = std::getenv("FIRMWARE_IMAGES");
    if (directory == nullptr) {
        std::fprintf(stderr, "resource probe: FIRMWARE_IMAGES is not set\n");
        return 2;
    }
    bool allFound = true;
    for (const char *name : {FIRMWARE_IMAGE_NAMES}) {
        QFile file(QString::fromLocal8Bit(directory) + QLatin1Char('/') + QLatin1String(name));
        const QByteArray built = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QResource resource(QStringLiteral(":/FILE/") + QLatin1String(name),
                                 QLocale(QLocale::German));
        const bool found = resource.isValid() && !built.isEmpty()
                           && resource.uncompressedData() == built;
        std::printf("%s: %s, %lld bytes\n", name, found ? "found" : "MISSING OR DIFFERENT",
                    static_cast<long long>(resource.isValid() ? resource.size() : -1));
        allFound = allFound && found;
    }
    return allFound ? 0 : 1;
}

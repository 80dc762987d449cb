/*
 * Checks the path from a chosen picture to an avatar text and back: cut the centred square, scale
 * it to 512 × 512, encode it as JPEG and write it as base64 within a length limit. Generated
 * pictures make each step visible, with coloured frames for the cut and random noise for the
 * limit. The last test feeds picture files through the scripted pickers and expects the same kind
 * of text.
 */
#include "core/logic/profile/avatar_image.h"

#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Red all round, green in the centred square of the smaller side.
QImage framedSquare(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    const int side = std::min(width, height);
    // For 4000 × 3000 the side is 3000, left is 500 and top is 0, so green covers the columns 500
    // to 3499 over the full height.
    const int left = (width - side) / 2, top = (height - side) / 2;
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x)
            image.setPixel(x, y, qRgb(0, 255, 0));
    return image;
}

// A missing text gives a null image of size 0 × 0, so the size checks report a failure instead of
// reading an empty optional.
QImage decoded(const std::optional<QString> &text)
{
    if (!text)
        return {};
    return QImage::fromData(QByteArray::fromBase64(text->toLatin1()), "JPG");
}

// JPEG changes colours slightly, so the test allows a margin instead of asking for exactly (0,
// 255, 0).
bool isGreen(QRgb c)
{
    return qGreen(c) > 200 && qRed(c) < 60;
}

} // namespace

TEST(AvatarImage, TheCentredSquareIsCutAndMade512Square)
{
    struct Case
    {
        int width, height;
    };
    // A wide picture that is scaled down, a tall one that needs only the cut, and a small one
    // whose 200-pixel square is scaled up.
    for (const Case c : {Case {4000, 3000}, Case {512, 700}, Case {300, 200}}) {
        const QImage avatar = decoded(encodeAvatarBase64(png(framedSquare(c.width, c.height))));
        ASSERT_EQ(avatar.size(), QSize(512, 512)) << c.width << "x" << c.height;
        // Points two pixels inside the corners would turn red if the cut were clearly off centre
        // or the whole picture were squeezed into the square.
        for (const QPoint p : {QPoint(2, 2), QPoint(509, 2), QPoint(2, 509), QPoint(509, 509), QPoint(256, 256)})
            EXPECT_TRUE(isGreen(avatar.pixel(p))) << c.width << "x" << c.height << " at " << p.x() << "," << p.y();
    }
}

TEST(AvatarImage, QualitiesAreTriedInTurnAndATextTooLongAtEachIsTheFirstOneMade)
{
    // Noise is the hardest picture to compress: at 512 × 512 its texts are about 234,000, 182,000 and
    // 148,000 characters at the three qualities, so smaller limits show the order of the tries.
    QImage noise(512, 512, QImage::Format_RGB32);
    auto *rng = QRandomGenerator::global();
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            noise.setPixel(x, y, rng->generate() | 0xff000000u);
    // Builds the expected text with Qt's own encoder. An exact comparison works because the PNG
    // loses nothing and a 512 × 512 picture needs neither cutting nor scaling before it is
    // encoded.
    const auto textAt = [&](int quality) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "JPG", quality);
        return QString::fromLatin1(jpeg.toBase64());
    };
    const QString q80 = textAt(80), q66 = textAt(66), q52 = textAt(52);
    // The limits below are derived from these lengths, so each quality has to give a strictly
    // shorter text than the one before.
    ASSERT_GT(q80.size(), q66.size());
    ASSERT_GT(q66.size(), q52.size());

    const QByteArray picture = png(noise);
    // The limit is inclusive: a text of exactly that length is kept, and one character less moves
    // on to quality 66.
    EXPECT_EQ(encodeAvatarBase64(picture, q80.size()), q80);
    EXPECT_EQ(encodeAvatarBase64(picture, q80.size() - 1), q66);
    EXPECT_EQ(encodeAvatarBase64(picture, q52.size()), q52);
    // All three texts are too long here, so the result exceeds the limit that was passed in. A
    // caller cannot take the limit as a guarantee.
    EXPECT_EQ(encodeAvatarBase64(picture, q52.size() - 1), q80) << "the quality-80 text, not the smallest";
    EXPECT_EQ(encodeAvatarBase64(picture), q66) << "with the real limit of 204,800 characters";
}

TEST(AvatarImage, UndecodableAndBadTextsGiveNothing)
{
    EXPECT_EQ(encodeAvatarBase64("no picture"), std::nullopt);
    EXPECT_EQ(decodeAvatarBase64(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(decodeAvatarBase64(QStringLiteral("not*base64")), std::nullopt);
    // These are valid base64 characters, but three of them do not make a full group of four, and
    // missing padding is not accepted.
    EXPECT_EQ(decodeAvatarBase64(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(decodeAvatarBase64(QStringLiteral(" aGVsbG8= ")), std::optional<QByteArray>("hello"));
}

TEST(AvatarImage, PickingGoesThroughTheImageOrFilePicker)
{
    plugins::ScriptedFilePicker files;
    plugins::ScriptedImagePicker images;
    const QString path = testsupport::testDir() + QStringLiteral("/me.png");
    ASSERT_TRUE(framedSquare(800, 600).save(path, "PNG"));

    files.answers.enqueue({path});
    const auto fromFile = testsupport::await(pickAvatarImage(files, images, QStringLiteral("gallery")));
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(decoded(fromFile).size(), QSize(512, 512));
    EXPECT_EQ(files.pickRequests.at(0).type, plugins::PickFileType::Image);

    images.answers.enqueue({path});
    EXPECT_TRUE(testsupport::await(pickAvatarImage(files, images, QStringLiteral("camera"))).has_value());
    EXPECT_EQ(images.requests.at(0).source, plugins::ImageSource::Camera);

    // The one queued file was used by the first pick, so the file picker now answers as if
    // cancelled.
    EXPECT_EQ(testsupport::await(pickAvatarImage(files, images, QStringLiteral("gallery"))), std::nullopt);
}

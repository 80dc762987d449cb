/*
 * Checks how clipboard content becomes the reply the app gets: a map with PNG bytes and a hasText
 * flag, or an invalid QVariant where no image can be read. Two tests pass QMimeData straight to
 * the static AppDelegate::clipboardImageReply and need no window. The last one launches the
 * delegate with a MainWindow, fills the system clipboard and asks through readClipboardImage, so
 * request and reply also take the way between app and host.
 */
#include "app_delegate.h"
#include "engine_view_controller.h"
#include "main_window.h"

#include "core/logic/host/external_input_native.h"

#include "platform/channels/channel_errors.h"

#include "support/await_task.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

QImage picture()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct ResetActiveController
{
    // The pointer is global and would carry over into the next test. Declared first in a test,
    // this object clears it last, after the window is gone.
    ~ResetActiveController() { activeController = nullptr; }
};

} // namespace

TEST(ClipboardImage, PngIsSentAsItIsAndOtherImagesAsPng)
{
    const QByteArray png = encoded(picture(), "PNG");
    struct Case
    {
        const char *what;
        QString format;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"PNG", QStringLiteral("image/png"), png},
        {"TIFF", QStringLiteral("image/tiff"), encoded(picture(), "TIFF")},
        {"JPEG", QStringLiteral("image/jpeg"), encoded(picture(), "JPG")},
        {"BMP", QStringLiteral("image/bmp"), encoded(picture(), "BMP")},
    };
    for (const auto &c : cases) {
        QMimeData mime;
        mime.setData(c.format, c.bytes);
        const QVariant reply = AppDelegate::clipboardImageReply(&mime);
        ASSERT_EQ(reply.typeId(), QMetaType::QVariantMap) << c.what;
        const QByteArray bytes = reply.toMap().value("bytes").toByteArray();
        // Only PNG input can be compared byte for byte; the other formats are encoded anew, so
        // signature and size have to do.
        if (c.format == QLatin1String("image/png")) {
            EXPECT_EQ(bytes, png) << "PNG bytes are not re-encoded";
        }
        EXPECT_TRUE(bytes.startsWith("\x89PNG")) << c.what;
        EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), picture().size()) << c.what;
        EXPECT_EQ(reply.toMap().value("hasText"), QVariant(false)) << c.what;
    }

    // Qt's own image form, as another Qt application puts it on the clipboard.
    QMimeData qtImage;
    qtImage.setImageData(picture());
    qtImage.setText(QStringLiteral("配图说明"));
    const QVariantMap reply = AppDelegate::clipboardImageReply(&qtImage).toMap();
    EXPECT_TRUE(reply.value("bytes").toByteArray().startsWith("\x89PNG"));
    EXPECT_EQ(reply.value("hasText"), QVariant(true));
}

TEST(ClipboardImage, NoImageGivesNull)
{
    QMimeData textOnly;
    textOnly.setText(QStringLiteral("只有文字"));
    EXPECT_FALSE(AppDelegate::clipboardImageReply(&textOnly).isValid());
    QMimeData broken;
    // The format promises an image, but the bytes do not decode, so the format alone earns no
    // reply.
    broken.setData(QStringLiteral("image/tiff"), "not a picture");
    EXPECT_FALSE(AppDelegate::clipboardImageReply(&broken).isValid());
    QMimeData empty;
    EXPECT_FALSE(AppDelegate::clipboardImageReply(&empty).isValid());
    EXPECT_FALSE(AppDelegate::clipboardImageReply(nullptr).isValid());
}

TEST(ClipboardImage, TheAppReadsTheSystemClipboardThroughTheHost)
{
    ResetActiveController reset;
    AppDelegate delegate;
    MainWindow window;
    delegate.applicationDidFinishLaunching();
    QClipboard *clipboard = QGuiApplication::clipboard();

    auto *jpeg = new QMimeData;
    jpeg->setData(QStringLiteral("image/jpeg"), encoded(picture(), "JPG"));
    jpeg->setText(QStringLiteral("截图说明"));
    // The clipboard takes ownership of jpeg, so the test does not delete it.
    clipboard->setMimeData(jpeg);
    const auto image = testsupport::await(readClipboardImage());
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->bytes.startsWith("\x89PNG"));
    EXPECT_TRUE(image->hasText);

    // Setting text replaces the whole content, so the JPEG from above is gone.
    clipboard->setText(QStringLiteral("只有文字"));
    EXPECT_FALSE(testsupport::await(readClipboardImage()).has_value());

    // Any other method of the channel is not served.
    channels::MethodChannel app(QStringLiteral("veldo/external_input"), window.controller()->messenger());
    EXPECT_THROW(
        testsupport::await(app.invokeMethod(QStringLiteral("readClipboardText"))), channels::MissingPluginException);
    // The system clipboard outlasts the test, so nothing is left on it for the next one.
    clipboard->clear();
}

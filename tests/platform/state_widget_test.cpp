/*
 * Tests how widgets reach a state container and follow its values. A ProviderScope or
 * attachContainer() ties a container to a widget, containerOf() and findContainer() search upwards
 * from a widget, and a Consumer subscribes on behalf of a widget until that widget goes. Callbacks
 * hold raw pointers to widgets and local variables, so many of the tests destroy widget, scope,
 * container and consumer in differing orders and then change the state to see who is still called.
 */
#include "platform/state/consumer.h"
#include "platform/state/provider_scope.h"
#include "platform/state/state.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

using namespace state;

namespace {

// The first title has two characters, which the length checks below rely on.
class TitleNotifier : public Notifier<QString>
{
public:
    QString build() { return QStringLiteral("今天"); }
    void set(const QString &t) { state = t; }
};
const auto titleProvider = NotifierProvider<TitleNotifier>();
const auto titleLengthProvider
    = Provider<int>([](Ref &ref) { return static_cast<int>(ref.watch(titleProvider).size()); });

// A widget bound the way screens bind: a Consumer member that finds the scope above it.
class TitleLabel : public QLabel
{
public:
    explicit TitleLabel(QWidget *parent, int *calls)
        : QLabel(parent)
        , _calls(calls)
    {
        setObjectName(QStringLiteral("title-label"));
        // Looks up the container at this point, so the parent must already sit below a scope. The
        // first call comes before the constructor returns.
        _consumer.watch(titleProvider, [this](const QString &t) {
            ++*_calls;
            setText(t);
        });
    }

private:
    // Points to a counter owned by the test, which can still be read after the label is deleted.
    int *_calls;
    // Being a member, it is destroyed before the QLabel base, while the text its callback sets
    // still exists.
    Consumer _consumer {this};
};

} // namespace

TEST(StateScope, ContainerOfFindsTheScopeFromANestedChild)
{
    ProviderScope scope;
    auto *page = new QWidget;
    scope.setContent(page);
    auto *row = new QWidget(page);
    auto *cell = new QLabel(row);
    EXPECT_EQ(&containerOf(cell), &scope.container());
    // The search starts at the widget itself, so a scope finds its own container.
    EXPECT_EQ(&containerOf(&scope), &scope.container());

    // A dialog parented into the tree finds it too.
    auto *dialog = new QDialog(row);
    auto *field = new QLabel(dialog);
    EXPECT_EQ(findContainer(field), &scope.container());

    QWidget outside;
    // With no container above, findContainer() answers null and containerOf() throws, so callers
    // choose whether that is an error.
    EXPECT_EQ(findContainer(&outside), nullptr);
    EXPECT_THROW((void)containerOf(&outside), std::logic_error);
}

TEST(StateScope, TheNearestScopeWins)
{
    ProviderScope outer;
    ProviderContainer inner;
    // Uses an existing container instead of making one. The local container is destroyed before
    // the outer scope, so this scope outlives what it refers to.
    auto *innerScope = new ProviderScope(inner);
    outer.setContent(innerScope);
    auto *leaf = new QWidget(innerScope);
    EXPECT_EQ(&containerOf(leaf), &inner);

    QWidget host;
    ProviderContainer attached;
    attachContainer(&host, &attached);
    auto *child = new QWidget(&host);
    EXPECT_EQ(&containerOf(child), &attached);
    // Null detaches the container. No other one lies above the host, so the child finds nothing.
    attachContainer(&host, nullptr);
    EXPECT_EQ(findContainer(child), nullptr);
}

TEST(StateScope, AContainerDestroyedFirstLeavesNoDanglingScope)
{
    QWidget host;
    {
        ProviderContainer shortLived;
        attachContainer(&host, &shortLived);
        EXPECT_EQ(findContainer(&host), &shortLived);
    }
    // The widget is still alive, so it must have dropped its pointer when the container went;
    // returning the old address would leave callers with a dead object.
    EXPECT_EQ(findContainer(&host), nullptr);
}

TEST(StateScope, OverridesGivenToTheScopeReachItsWidgets)
{
    class Fixed : public TitleNotifier
    {
    public:
        QString build() { return QStringLiteral("固定标题"); }
    };
    // The scope makes its own container from these overrides, and the label needs no change to see
    // them.
    ProviderScope scope({titleProvider.overrideWith([] { return std::make_unique<Fixed>(); })});
    auto *page = new QWidget;
    scope.setContent(page);
    int calls = 0;
    auto *label = new TitleLabel(page, &calls);
    EXPECT_EQ(label->text(), QStringLiteral("固定标题"));
    EXPECT_EQ(calls, 1);
}

TEST(StateConsumer, FindsItsScopeOnFirstUseSoAWidgetMayBeParentedLater)
{
    ProviderScope scope;
    QWidget *loose = new QWidget;
    // The widget has no scope yet. Construction must not look for one; the lookup waits for
    // watch(), after setContent() has placed the widget.
    Consumer consumer(loose);
    scope.setContent(loose);
    QString seen;
    consumer.watch(titleProvider, [&](const QString &t) { seen = t; });
    EXPECT_EQ(seen, QStringLiteral("今天"));
    EXPECT_EQ(&consumer.container(), &scope.container());
}

TEST(StateConsumer, WatchCallsBackAtOnceAndOnEveryChange)
{
    ProviderScope scope;
    auto *page = new QWidget;
    scope.setContent(page);
    int calls = 0;
    auto *label = new TitleLabel(page, &calls);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(label->text(), QStringLiteral("今天"));

    auto &n = scope.container().read(titleProvider.notifier());
    n.set(QStringLiteral("明天"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(label->text(), QStringLiteral("明天"));
    // An equal title is no change, so the label is not called again.
    n.set(QStringLiteral("明天"));
    EXPECT_EQ(calls, 2);
}

TEST(StateConsumer, StopsCallingBackAfterItsWidgetIsDestroyed)
{
    ProviderScope scope;
    auto *page = new QWidget;
    scope.setContent(page);
    int calls = 0;
    auto *label = new TitleLabel(page, &calls);
    EXPECT_EQ(calls, 1);
    // The subscription has to end here, or the change below would call into a freed label.
    delete label;
    scope.container().read(titleProvider.notifier()).set(QStringLiteral("后天"));
    EXPECT_EQ(calls, 1);
}

TEST(StateConsumer, AConsumerOutsideItsWidgetAlsoStopsWhenTheWidgetGoes)
{
    ProviderContainer c;
    auto *widget = new QWidget;
    // Takes its container directly, so the widget needs no scope, and lives outside the widget, so
    // it can outlast it.
    auto consumer = std::make_unique<Consumer>(widget, c);
    std::vector<int> lengths;
    consumer->watch(titleLengthProvider, [&](const int &v) { lengths.push_back(v); });
    c.read(titleProvider.notifier()).set(QStringLiteral("下个星期"));
    EXPECT_EQ(lengths, (std::vector<int> {2, 4}));

    delete widget;
    // The length would go from 4 to 1, so the silence cannot be put down to an equal value.
    c.read(titleProvider.notifier()).set(QStringLiteral("下"));
    EXPECT_EQ(lengths, (std::vector<int> {2, 4}));
    // Destroying the consumer after its widget must be harmless as well.
    consumer.reset();
}

TEST(StateConsumer, ListenSkipsTheCurrentValue)
{
    ProviderContainer c;
    QWidget widget;
    Consumer consumer(&widget, c);
    std::vector<QString> seen;
    // Unlike watch(), makes no call for the current title; the first one comes with the change.
    consumer.listen(titleProvider, [&](const QString &v) { seen.push_back(v); });
    EXPECT_TRUE(seen.empty());
    c.read(titleProvider.notifier()).set(QStringLiteral("周一"));
    EXPECT_EQ(seen, (std::vector<QString> {QStringLiteral("周一")}));
    EXPECT_EQ(consumer.read(titleLengthProvider), 2);
}

TEST(StateConsumer, ScreensInsideADestroyedScopeAreTornDownFirst)
{
    // Declared outside the block because the label keeps its address until the scope is torn down.
    int calls = 0;
    {
        ProviderScope scope;
        auto *page = new QWidget;
        scope.setContent(page);
        new TitleLabel(page, &calls);
    }
    // Only the first call is counted: tearing the scope down must not call the label again.
    EXPECT_EQ(calls, 1);
}

TEST(StateConsumer, ACallbackMayDestroyItsOwnWidget)
{
    ProviderContainer c;
    auto *doomed = new QWidget;
    // Becomes null by itself when the widget is deleted, so it can be checked afterwards.
    QPointer<QWidget> watch = doomed;
    Consumer *consumer = new Consumer(doomed, c);
    // Ties the consumer's life to the widget, so the callback below destroys the very consumer
    // that is calling it.
    QObject::connect(doomed, &QObject::destroyed, [consumer] { delete consumer; });
    // Has to be listen(): watch() would call back at once and delete the widget during the set-up.
    consumer->listen(titleProvider, [doomed](const QString &) { delete doomed; });

    QWidget survivor;
    Consumer other(&survivor, c);
    QString seen;
    other.listen(titleProvider, [&](const QString &t) { seen = t; });

    c.read(titleProvider.notifier()).set(QStringLiteral("关闭"));
    EXPECT_TRUE(watch.isNull());
    // The second subscriber must still be served in the round in which the first one vanished.
    EXPECT_EQ(seen, QStringLiteral("关闭"));
    // If the first callback were still registered, this change would delete the widget a second
    // time.
    c.read(titleProvider.notifier()).set(QStringLiteral("再改"));
    EXPECT_EQ(seen, QStringLiteral("再改"));
}

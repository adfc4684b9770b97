// A second program on the same bank: ticks questions FIRST..LAST of TABLE through a data control,
// ROUNDS times over, the final round with PATTERN (e.g. "1010"), reading the score query between
// rounds. Exits non-zero with the message when any step fails.

#include "bank/datacontrol.h"
#include "bank/statements.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <array>
#include <memory>

namespace {

class Tick final : public bank::BoundControl
{
public:
    void display(const QVariant &, bool) override { m_edited.reset(); }
    bool isChanged() const override { return m_edited.has_value(); }
    QVariant editedValue() const override { return m_edited.value_or(0); }
    void set(int value) { m_edited = value; }

private:
    std::optional<int> m_edited;
};

int fail(const QString &what, const bank::Status &status)
{
    QTextStream(stderr) << what << ": " << status.message() << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 7)
        return 2;
    QDir::setCurrent(args.at(1));
    const QString table = args.at(2);
    const int first = args.at(3).toInt();
    const int last = args.at(4).toInt();
    const QString pattern = args.at(5);
    const int rounds = args.at(6).toInt();

    bank::DataControl sheet;
    sheet.setRecordsetType(bank::RecordsetType::Dynaset);
    sheet.setRecordSource(table);
    if (bank::Status opened = sheet.refresh(); !opened)
        return fail(QStringLiteral("open"), opened);
    std::array<Tick *, 4> ticks{};
    for (int k = 0; k < 4; ++k) {
        auto tick = std::make_unique<Tick>();
        ticks[size_t(k)] = tick.get();
        sheet.bind(QStringLiteral("correctanswer%1").arg(k + 1), std::move(tick));
    }

    for (int round = 1; round <= rounds; ++round) {
        if (bank::Status moved = sheet.moveFirst(); !moved)
            return fail(QStringLiteral("move first"), moved);
        while (!sheet.eof()) {
            const int id = sheet.field(QStringLiteral("ID")).value().toInt();
            if (id >= first && id <= last) {
                for (int k = 0; k < 4; ++k) // earlier rounds write the opposite, so every round writes
                    ticks[size_t(k)]->set((pattern.at(k) == QLatin1Char('1')) == (round == rounds) ? 1 : 0);
            }
            if (bank::Status moved = sheet.moveNext(); !moved)
                return fail(QStringLiteral("move next"), moved);
        }
        bank::DataControl score;
        score.setRecordSource(bank::scoreQuery(table.right(1).toInt()));
        if (bank::Status read = score.refresh(); !read)
            return fail(QStringLiteral("score query"), read);
    }
    return 0;
}

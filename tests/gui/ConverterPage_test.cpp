#include <QTest>
class ConverterPageTest : public QObject {
    Q_OBJECT
};
QTEST_MAIN(ConverterPageTest)
#include "ConverterPage_test.moc"

#include <QApplication>

#include <malloc.h>

int main(int argc, char* argv[])
{
    // With a GL widget in the window every widget repaint copies the whole window image;
    // glibc's default trimming turns that into thousands of page faults per frame.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    return 0;
}

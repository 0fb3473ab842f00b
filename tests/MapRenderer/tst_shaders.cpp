#include "GLTestContext.h"

#include <MapRenderer/TARNShader.h>
#include <MapRenderer/TARNShaderProcessor.h>

#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr const char* kCompileBrokenShader = "--compile-broken-shader";

int compileBrokenShader(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    GLTestContext gl;
    if (!gl.isValid())
        return 3;
    TARNShaderProcessor processor;
    (void)processor.buildShader("#version 100\nvoid main() { gl_FragColor = undefinedThing; }\n", GL_FRAGMENT_SHADER);
    return 0; // not reached: a broken shader ends the process
}

} // namespace

class ShaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_gl.isValid());
        QVERIFY(m_gl.context().isOpenGLES());
        QCOMPARE(m_gl.context().format().majorVersion(), 2);
    }

    void everyProgramBuildsOnOpenGLES2_data()
    {
        QTest::addColumn<std::function<TARNShader*()>>("make");
        QTest::addColumn<bool>("hasTexture");
        QTest::addColumn<bool>("hasColor");
        QTest::newRow("markers") << std::function<TARNShader*()>([] { return new TARNAnnotationShader; }) << true
                                 << false;
        QTest::newRow("text labels") << std::function<TARNShader*()>([] { return new TARNLabelShader; }) << true
                                     << true;
        QTest::newRow("logo labels") << std::function<TARNShader*()>([] { return new TARNImageLabelShader; }) << true
                                     << false;
        QTest::newRow("flight path") << std::function<TARNShader*()>([] { return new TARNLineShader; }) << true << true;
        QTest::newRow("day and night") << std::function<TARNShader*()>([] { return new TARNDayNightShader; }) << false
                                       << true;
    }

    void everyProgramBuildsOnOpenGLES2()
    {
        QFETCH(std::function<TARNShader*()>, make);
        QFETCH(bool, hasTexture);
        QFETCH(bool, hasColor);
        std::unique_ptr<TARNShader> shader(make());
        shader->loadShader();
        QVERIFY(shader->program() != 0);
        QVERIFY(shader->position() >= 0);
        QVERIFY(shader->uProjectionMatrix() >= 0);
        QCOMPARE(shader->texCoord() >= 0, hasTexture);
        QCOMPARE(shader->uTexture() >= 0, hasTexture);
        QCOMPARE(shader->color() >= 0, hasColor);
    }

    void lineProgramKeepsTypeAttribute()
    {
        TARNLineShader shader;
        shader.loadShader();
        QVERIFY(shader.type() >= 0);
    }

    void brokenShaderStopsAfterLoggingTheError()
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({ QString::fromLatin1(kCompileBrokenShader) });
        child.start();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        const QByteArray output = child.readAllStandardError() + child.readAllStandardOutput();
        QVERIFY2(output.contains("GLSL Program Error: #version 100"), output.constData());
        QVERIFY2(output.contains("undefinedThing"), output.constData());
    }

private:
    GLTestContext m_gl;
};

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], kCompileBrokenShader) == 0)
            return compileBrokenShader(argc, argv);
    }
    QGuiApplication app(argc, argv);
    ShaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shaders.moc"

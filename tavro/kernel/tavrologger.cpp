/*
 * Sets up the process's logging through log4cxx. init() hands everything to the properties file
 * when there is one; otherwise it puts on the root logger one appender whose StderrStream writes
 * UTF-8 bytes straight to file descriptor 2, so the output does not depend on the process locale.
 */
#include "tavrologger.h"

#include "config.h"

#include <log4cxx/helpers/bytebuffer.h>
#include <log4cxx/helpers/charsetencoder.h>
#include <log4cxx/helpers/outputstream.h>
#include <log4cxx/helpers/outputstreamwriter.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/writerappender.h>

#include <QFileInfo>

#include <unistd.h>

namespace {

// Standard error as a byte stream: the console appender of log4cxx encodes
// for the process locale, which would turn Russian texts into question
// marks under LC_ALL=C.
class StderrStream : public log4cxx::helpers::OutputStream
{
public:
    // Nothing to close or flush: each write goes straight to the descriptor, which stays open for
    // the rest of the process.
    void close(log4cxx::helpers::Pool &) override {}
    void flush(log4cxx::helpers::Pool &) override {}
    void write(log4cxx::helpers::ByteBuffer &buffer, log4cxx::helpers::Pool &) override
    {
        const char *data = buffer.current();
        size_t left = buffer.remaining();
        // write() may take fewer bytes than asked, so the loop goes on after the written part; on
        // an error or a zero result the rest is dropped.
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, data, left);
            if (n <= 0)
                break;
            data += n;
            left -= size_t(n);
        }
        // Marks the whole buffer consumed whether or not every byte went out.
        buffer.position(buffer.limit());
    }
};

class Utf8StderrAppender : public log4cxx::WriterAppender
{
public:
    explicit Utf8StderrAppender(const log4cxx::LayoutPtr &layout)
        : log4cxx::WriterAppender(layout, makeWriter())
    {
    }

private:
    // Static because it runs before the base class exists; each call builds a new writer with the
    // UTF-8 encoder over a new StderrStream.
    static log4cxx::helpers::WriterPtr &makeWriter()
    {
        static thread_local log4cxx::helpers::WriterPtr writer;
        log4cxx::helpers::OutputStreamPtr stream = std::make_shared<StderrStream>();
        log4cxx::helpers::CharsetEncoderPtr utf8 = log4cxx::helpers::CharsetEncoder::getUTF8Encoder();
        writer = std::make_shared<log4cxx::helpers::OutputStreamWriter>(stream, utf8);
        return writer;
    }
};

} // namespace

QString TavroLogger::propertiesFile()
{
    return Config::configRoot() + QStringLiteral("/log4cxx.properties");
}

void TavroLogger::init()
{
    const QString properties = propertiesFile();
    // With a properties file the default appender is never installed, and the level comes from the
    // file too.
    if (QFileInfo(properties).isFile()) {
        log4cxx::PropertyConfigurator::configure(log4cxx::File(properties.toStdString()));
        return;
    }
    auto layout = std::make_shared<log4cxx::PatternLayout>(
        LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%c] %m%n"));
    auto appender = std::make_shared<Utf8StderrAppender>(layout);
    appender->setImmediateFlush(true);
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    // Removing first keeps a second init() from printing each line twice.
    root->removeAllAppenders();
    root->addAppender(appender);
    root->setLevel(log4cxx::Level::getInfo());
}

// The serial line as the board needs it: raw 8N1 at the configured speed, no flow
// control, reads that never block, and a flush that really drops what waits.
#include "input/SerialPort.h"

#include <gtest/gtest.h>
#include <termios.h>

#include "PtyBoard.h"

// Each case opens a fresh terminal with line editing still on, so every flag read back after
// construction must have been set by SerialPort itself.
TEST(SerialPortTest, OpensRaw8N1AtTheConfiguredSpeedWithoutFlowControl) {
    // Pairs a requested rate with the termios speed constant that must come back; 300 checks the
    // low end of the table.
    struct Case {
        long long baud;
        speed_t expected;
        const char* why;
    } cases[] = {
        {9600, B9600, "the default speed"},
        {115200, B115200, "a fast board"},
        {300, B300, "a slow rate from the start of the table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PtyBoard board(false);
        termios tio{};
        // Slave() is the same terminal that SerialPort reaches through Path(), so its settings
        // show what the port configured.
        ASSERT_EQ(::tcgetattr(board.Slave(), &tio), 0);
        ASSERT_NE(tio.c_lflag & ICANON, 0u) << "the terminal starts with line editing";
        SerialPort port(board.Path(), c.baud);
        ASSERT_EQ(::tcgetattr(board.Slave(), &tio), 0);
        EXPECT_EQ(::cfgetispeed(&tio), c.expected);
        EXPECT_EQ(::cfgetospeed(&tio), c.expected);
        // CSIZE masks the character-size bits, and they must equal CS8 exactly.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u)
            << "no parity, one stop bit, no hardware flow";
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << "no software flow control";
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw: no line editing, no echo back to the board";
        // CLOCAL (ignore the modem control lines) and CREAD (receiver on) must both be set.
        EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
        EXPECT_NE(tio.c_cflag & CREAD, 0u);
    }
}

TEST(SerialPortTest, ReadsOneByteAtATimeAndNeverBlocks) {
    PtyBoard board;
    SerialPort port(board.Path(), 9600);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.ReadByte(), std::nullopt) << "nothing sent: the read returns at once";

    // Send returns only once both bytes are queued, so the count of 2 does not race the kernel.
    board.Send("ab");
    EXPECT_EQ(port.BytesWaiting(), 2);
    // Each read takes exactly one byte: the count goes from 2 to 1 after 'a'.
    EXPECT_EQ(port.ReadByte(), 'a');
    EXPECT_EQ(port.BytesWaiting(), 1);
    EXPECT_EQ(port.ReadByte(), 'b');
    EXPECT_EQ(port.ReadByte(), std::nullopt);
}

// The input poll asks once whether there is something to read and whether the line failed.
TEST(SerialPortTest, OnePollTellsDataAndHangUp) {
    PtyBoard board;
    SerialPort port(board.Path(), 9600);
    SerialPort::State s = port.Poll();
    EXPECT_FALSE(s.readable) << "quiet line";
    EXPECT_EQ(s.fault, std::nullopt);

    board.Send("a");
    s = port.Poll();
    EXPECT_TRUE(s.readable) << "a byte waits";
    EXPECT_EQ(s.fault, std::nullopt);
    // Reading the byte empties the queue, so the next poll can report only the hang-up.
    EXPECT_EQ(port.ReadByte(), 'a');

    board.HangUp();
    s = port.Poll();
    EXPECT_TRUE(s.fault.has_value()) << "the board's end is gone (a pty reports an error and a hang-up)";
    // Fault() keeps the fault that the last poll found.
    EXPECT_EQ(port.Fault(), s.fault);
}

TEST(SerialPortTest, FlushDropsWaitingBytes) {
    PtyBoard board;
    SerialPort port(board.Path(), 9600);
    board.Send("xyz");
    // Flush returns true on success, and the three queued bytes must then be gone.
    EXPECT_TRUE(port.Flush());
    EXPECT_EQ(port.BytesWaiting(), 0);
    // A byte sent afterwards still arrives, so the line stays usable after a flush.
    board.Send("k");
    EXPECT_EQ(port.ReadByte(), 'k');
}

TEST(SerialPortTest, OpeningFailuresSayWhy) {
    // Kept open so the third case names a real terminal and only the speed is wrong.
    PtyBoard board;
    struct Case {
        std::string path;
        long long baud;
        const char* reason;
        const char* why;
    } cases[] = {
        {"/nonexistent/ttyBOARD", 9600, "No such file or directory", "no such device"},
        {"/dev/null", 9600, "not a serial line", "a device that is no terminal"},
        {board.Path(), 12345, "unsupported serial speed 12345", "a rate termios cannot set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            SerialPort port(c.path, c.baud);
            ADD_FAILURE() << "opened";
        } catch (const SerialError& e) {
            // This is a substring match, so the message may carry more text, such as the path.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(SerialPortTest, MovedPortKeepsTheLineAndTheOldOneLetsGo) {
    PtyBoard board;
    SerialPort a(board.Path(), 9600);
    SerialPort b(std::move(a));
    board.Send("q");
    EXPECT_EQ(b.ReadByte(), 'q');
    // BytesWaiting returns an optional, and the moved-from port gives nullopt rather than a count.
    EXPECT_EQ(a.BytesWaiting(), std::nullopt);  // NOLINT: the moved-from port owns nothing
}

// The one owner of a POSIX file descriptor: whoever holds it closes it, once, and a descriptor
// handed on moves with its owner. Folders shared by several holders (the copy's workers hold
// the walk's folders until their file is done) are shared owners of one of these.
#pragma once

class FileDescriptor {
public:
    // Takes `fd` over; -1 (or any negative value) holds nothing.
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Hands the descriptor to the caller, who closes it then.
    int Release();
    // Closes now and tells whether everything written reached the file; errno on failure.
    bool Close();

private:
    int m_fd;
};

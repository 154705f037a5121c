#pragma once

#include <QDir>

#include <sys/resource.h>

namespace parvel::testing {

// For its lifetime, the process may open only `spare` descriptors beyond those open when it was made:
// work that takes a descriptor per job fails under it.
class DescriptorHeadroom {
public:
    explicit DescriptorHeadroom(rlim_t spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit few = saved_;
        few.rlim_cur = static_cast<rlim_t>(QDir(QStringLiteral("/proc/self/fd")).count()) + spare;
        applied_ = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
    }
    ~DescriptorHeadroom() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorHeadroom(const DescriptorHeadroom&) = delete;
    DescriptorHeadroom& operator=(const DescriptorHeadroom&) = delete;

    [[nodiscard]] bool applied() const { return applied_; }

private:
    rlimit saved_{};
    bool applied_ = false;
};

} // namespace parvel::testing

// The plain file as a container: TARN.EXE's offsets are the file's own.
#include "colorblock/container.h"

#include "colorblock/colorblock.h"

namespace colorblock {

int container_seek(long offset) { return file_ops.seek(fp, offset); }

ssize_t container_read(void* to, std::size_t bytes) { return file_ops.read(fp, to, bytes); }

ssize_t container_write(const void* from, std::size_t bytes) { return file_ops.write(fp, from, bytes); }

bool container_holds(const struct stat& opened, long offset, std::size_t bytes) {
    return opened.st_size >= offset + static_cast<off_t>(bytes);
}

}  // namespace colorblock

# The two commands of this project: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build/luajit
ASAN_BUILD ?= build/puc-asan

.PHONY: deps build build-asan demo test test-luajit test-puc-asan clean

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DVANDRA_LUA=luajit -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVANDRA_LUA=puc -DVANDRA_SANITIZE=ON -DVANDRA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

demo: build
	examples/demo/run-demo $(BUILD)

test-luajit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-puc-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-luajit test-puc-asan

clean:
	rm -rf build

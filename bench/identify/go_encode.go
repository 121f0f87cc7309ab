// Compresses standard input to standard output as a raw DEFLATE stream with
// Go's compress/flate, for make_corpus.py: go_encode LEVEL (-2 to 9).
package main

import (
	"compress/flate"
	"io"
	"os"
	"strconv"
)

func main() {
	level, err := strconv.Atoi(os.Args[1])
	if err != nil {
		os.Exit(2)
	}
	w, err := flate.NewWriter(os.Stdout, level)
	if err != nil {
		os.Exit(2)
	}
	if _, err := io.Copy(w, os.Stdin); err != nil {
		os.Exit(1)
	}
	if err := w.Close(); err != nil {
		os.Exit(1)
	}
}

// Compresses one file as zlib streams with java.util.zip.Deflater at every
// level, for make_corpus.py: java JavaDeflate.java INPUT PREFIX writes
// PREFIX0.zlib to PREFIX9.zlib (one JVM for all ten).
import java.io.ByteArrayOutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.zip.Deflater;

public class JavaDeflate {
    public static void main(String[] args) throws Exception {
        byte[] input = Files.readAllBytes(Paths.get(args[0]));
        for (int level = 0; level <= 9; level++) {
            Deflater deflater = new Deflater(level);
            deflater.setInput(input);
            deflater.finish();
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            byte[] chunk = new byte[65536];
            while (!deflater.finished()) {
                int n = deflater.deflate(chunk);
                out.write(chunk, 0, n);
            }
            deflater.end();
            Files.write(Paths.get(args[1] + level + ".zlib"), out.toByteArray());
        }
    }
}

function raw_mosaic_test(width, height, pattern, bits)
% One capture from a server that saves mosaics raw: a height x width uint16 array, and the
% pattern and depth in its info.
pkg load instrument-control
client = tcpclient('127.0.0.1', 55555, 'Timeout', 10);
[img, info] = capture_get(client, 1);
write(client, uint8('End'));
assert(isequal(size(img), [height, width]) && isa(img, 'uint16'));
assert(strcmp(info.cfa_pattern, pattern) && info.sample_bits == bits);
end

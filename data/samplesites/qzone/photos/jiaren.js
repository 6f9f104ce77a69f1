_Callback(
{
	"code" : 0,
	"subcode" : 0,
	"message" : "",
	"data" : 
{
	"photoList" : [
		{
			"batchId" : "1369440000",
			"browser" : 0,
			"cameratype" : "",
			"desc" : "",
			"lloc" : "NDN0",
			"name" : "È«¼Ò¸£",
			"origin_url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/jiaren\/quanjiafu.png",
			"owner" : "20130525",
			"url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/jiaren\/quanjiafu.png"
		},
		{
			"batchId" : "1369440000",
			"browser" : 0,
			"cameratype" : "",
			"desc" : "",
			"lloc" : "NDN0",
			"name" : "ÄÌÄÌ",
			"origin_url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/jiaren\/nainai.png",
			"owner" : "20130525",
			"url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/jiaren\/nainai.png"
		}
	],
	"totalInAlbum" : 2
}
});
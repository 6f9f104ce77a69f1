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
			"name" : "╤оге",
			"origin_url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/duanqiao.png",
			"owner" : "20130525",
			"url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/duanqiao.png"
		},
		{
			"batchId" : "1369440000",
			"browser" : 0,
			"cameratype" : "",
			"desc" : "",
			"lloc" : "NDN0",
			"name" : "ку╣л",
			"origin_url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/sudi.png",
			"owner" : "20130525",
			"url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/sudi.png"
		},
		{
			"batchId" : "1369440000",
			"browser" : 0,
			"cameratype" : "",
			"desc" : "",
			"lloc" : "NDN0",
			"name" : "╤оге",
			"origin_url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/duanqiao2.png",
			"owner" : "20130525",
			"url" : "http:\/\/b201.photo.store.qq.com\/psb\/20130525\/xihu\/duanqiao2.png"
		}
	],
	"totalInAlbum" : 3
}
});